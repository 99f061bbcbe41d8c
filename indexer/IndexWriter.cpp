#include "IndexWriter.h"

#include "CUserObjs.h"
#include "CZelnarGeoJSON.h"
#include "HostPaths.h"
#include "Log.h"
#include "RunState.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

void writeIndexFile(const std::string& inputPath)
{
    if (g_edgePoints.empty())
        return;

    CZelnarGeoJSON indexObject;
    indexObject.m_type = GeomMultiPoint;
    indexObject.m_coordinates = g_edgePoints;

    const QFileInfo input(toHostPath(QString::fromStdString(inputPath)));
    QDir indexFolder(input.absolutePath() + "/index/");
    if (!indexFolder.exists())
        QDir().mkdir(indexFolder.absolutePath());
    const QString indexPath = indexFolder.absolutePath() + "/" + input.baseName() + ".json";

    {
        CUserObjs objects(nullptr);
        objects.addObject(indexObject);
        const bool saved = objects.saveGeoJson(indexPath);
        logLine(saved ? "Saved index file " : "Failed to create index file ", indexPath.toStdString());
    }
    g_edgePoints.clear();
}
