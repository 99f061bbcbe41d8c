#pragma once
// The coverage index of two edge points, byte for byte: what the index writer leaves for
// these edge points, and what the GeoJSON writer writes for a MultiPoint record of them.
// The second latitude, 59.3f, is written as the float it is, in shortest form.

#include <vector>

namespace testenv {

// (10.5, 59.25) and (10.75, 59.3f): longitude, latitude, as the loop stores them.
inline const std::vector<float> kTwoEdgePoints = {10.5f, 59.25f, 10.75f, 59.3f};

inline constexpr const char kTwoPointIndex[] = R"({
    "features": [
        {
            "geometry": {
                "coordinates": [
                    [
                        10.5,
                        59.25
                    ],
                    [
                        10.75,
                        59.29999923706055
                    ]
                ],
                "type": "MultiPoint"
            },
            "properties": {
                "PLAV_ID": "0",
                "marker-color": "#800080"
            },
            "type": "Feature"
        }
    ],
    "type": "FeatureCollection"
}
)";

} // namespace testenv
