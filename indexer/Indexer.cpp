#include "Indexer.h"

#include "CProjection.h"
#include "CVexalUtils.h"
#include "DatagramLoop.h"
#include "HostPaths.h"
#include "IndexWriter.h"
#include "InputFile.h"
#include "Log.h"
#include "OutputFile.h"
#include "RunState.h"
#include "TrackWriter.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kLogPath = "c:\\temp\\Wendrel.log";

} // namespace

int indexerMain(int argc, char* argv[])
{
    // Before anything is opened: a log opened on a closed descriptor 2 would take in
    // what Qt and PROJ write to standard error.
    openClosedStandardDescriptors();
    // A write that fails (a pipe without reader, the file-size limit) fails that output
    // alone: the run goes on with the next input file.
    ignoreWriteSignals();
    const std::string programPath = argc > 0 ? argv[0] : "";
    std::cout << programPath << std::flush;
    if (argc < 3)
        return -1;
    const std::string input = argv[1];
    const std::string outputRoot = argv[2];

    // A log that cannot be opened leaves the stream failed: the run goes on unlogged.
    g_log.open(toHostPath(std::string(kLogPath)), std::ios::out | std::ios::trunc);
    logLine("Starting ", programPath);

    bool indexOnly = false;
    if (argc == 4 && std::string(argv[3]) == "notrack") {
        indexOnly = true;
        logLine("Generating index files only");
    }

    g_projection = CProjection::getInstance();
    g_projection->m_projFilePath = outputRoot + "/zelnar_projv6.txt";
    g_projection->readProjectionFile(g_projection->m_projFilePath);
    g_projection->createTransformation();

    const bool fileMode = input.find(".vexal") != std::string::npos;
    QStringList entries;
    if (fileMode) {
        entries.append(QString::fromStdString(input));
    } else {
        QDir folder(toHostPath(QString::fromStdString(input)));
        folder.setNameFilters(QStringList() << "*.vexal");
        folder.setSorting(QDir::Name | QDir::IgnoreCase);
        // Windows hides files by an attribute, not by a leading dot: such names are listed.
        folder.setFilter(QDir::AllEntries | QDir::Hidden);
        entries = folder.entryList();
        // Passed over like names that are not valid UTF-8, which Qt does not list.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const QString& name) { return !isWindowsFileName(name); }),
                      entries.end());
    }

    for (const QString& entry : entries) {
        const std::string filePath = fileMode ? entry.toStdString() : input + "\\" + entry.toStdString();
        logLine("Try to read from ", filePath);
        InputFile in;
        if (!openInputFile(in, filePath)) {
            g_log << "Failed to open file";
            return -1;
        }
        std::shared_ptr<CVexalUtils> utils = CVexalUtils::getInstance();
        bool haveScaleFactors = false;

        runDatagramLoop(in, indexOnly, haveScaleFactors);
        writeIndexFile(filePath);
        if (!indexOnly)
            writeTrackFile(QString::fromStdString(filePath), argv[2]);

        utils.reset();
        in.close();
    }
    return 0;
}
