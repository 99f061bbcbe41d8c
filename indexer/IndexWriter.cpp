#include "IndexWriter.h"

#include "CUserObjs.h"
#include "CZelnarGeoJSON.h"
#include "HostPaths.h"
#include "Log.h"
#include "RunState.h"

#include <QDir>
#include <QString>

#include <utility>

void writeIndexFile(const std::string& inputPath)
{
    if (g_edgePoints.empty())
        return;

    // Nothing is thrown out of here: whatever fails (memory for Qt's document, or for
    // its text) fails this index alone, and the run goes on with the next input file.
    // The path comes first, so that the failure line can name it.
    std::string loggedPath;
    bool saved = false;
    try {
        // Built and logged in the tool's own form ("D:/survey/index/line7.json" for an
        // input on drive D:), mapped onto the host only where the file system is asked;
        // the save maps the index path itself.
        const QString input = QString::fromStdString(inputPath);
        const QString indexFolder = absolutePathOf(absoluteFolderOf(input) + "/index/");
        const QString hostFolder = toHostPath(indexFolder);
        if (!QDir(hostFolder).exists())
            QDir().mkdir(hostFolder);
        const QString indexPath = indexFolder + "/" + baseNameOf(input) + ".json";
        loggedPath = indexPath.toStdString();

        // The points are moved, not copied, into the list: a file's points can run to
        // hundreds of megabytes. The list is emptied below in any case.
        CZelnarGeoJSON indexObject;
        indexObject.m_type = GeomMultiPoint;
        indexObject.m_coordinates = std::move(g_edgePoints);
        CUserObjs objects(nullptr);
        objects.addObject(std::move(indexObject));
        saved = objects.saveGeoJson(indexPath);
    } catch (...) {
        saved = false;
    }
    try {
        logLine(saved ? "Saved index file " : "Failed to create index file ", loggedPath);
    } catch (...) {
        // A log that throws has lost the line; the points go all the same.
    }
    g_edgePoints.clear();
}
