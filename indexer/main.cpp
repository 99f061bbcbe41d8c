/*
 * Entry point that hands the command line to indexerMain and returns its result as the exit
 * status.
 */
#include "Indexer.h"

int main(int argc, char* argv[])
{
    return indexerMain(argc, argv);
}
