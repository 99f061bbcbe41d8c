/*
 * Numbers each default-constructed record with the next serial from a process-wide counter.
 */
#include "CZelnarGeoJSON.h"

int32_t g_nextSerial = 0;

CZelnarGeoJSON::CZelnarGeoJSON() : m_serial(g_nextSerial)
{
    ++g_nextSerial;
}

CZelnarGeoJSON::~CZelnarGeoJSON() = default;
