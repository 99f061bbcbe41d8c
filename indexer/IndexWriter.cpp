#include "IndexWriter.h"

#include "CUserObjs.h"
#include "CZelnarGeoJSON.h"
#include "HostPaths.h"
#include "Log.h"
#include "RunState.h"

#include <QDir>
#include <QString>

void writeIndexFile(const std::string& inputPath)
{
    if (g_edgePoints.empty())
        return;

    CZelnarGeoJSON indexObject;
    indexObject.m_type = GeomMultiPoint;
    indexObject.m_coordinates = g_edgePoints;

    // Built and logged in the tool's own form ("D:/survey/index/line7.json" for an input on
    // drive D:), mapped onto the host only where the file system is asked; the save maps
    // the index path itself.
    const QString input = QString::fromStdString(inputPath);
    const QString indexFolder = absolutePathOf(absoluteFolderOf(input) + "/index/");
    if (!QDir(toHostPath(indexFolder)).exists())
        QDir().mkdir(toHostPath(indexFolder));
    const QString indexPath = indexFolder + "/" + baseNameOf(input) + ".json";

    {
        CUserObjs objects(nullptr);
        objects.addObject(indexObject);
        const bool saved = objects.saveGeoJson(indexPath);
        logLine(saved ? "Saved index file " : "Failed to create index file ", indexPath.toStdString());
    }
    g_edgePoints.clear();
}
