#include "files/file_info.h"

uint32_t info_flags_of(DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    uint32_t info = info_exists | ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? info_directory : info_file);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        info |= info_read_only;
    if (attributes & FILE_ATTRIBUTE_HIDDEN)
        info |= info_hidden;
    return info;
}

bool file_time_to_record(const FILETIME& time, date_time_record& record)
{
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st))
        return false;
    record.year = st.wYear;
    record.month = st.wMonth;
    record.day = st.wDay;
    record.hour = st.wHour;
    record.minute = st.wMinute;
    record.second = st.wSecond;
    record.millisecond = st.wMilliseconds;
    record.day_of_week = st.wDayOfWeek == 0 ? 7 : st.wDayOfWeek;
    return true;
}

bool record_to_file_time(const date_time_record& record, FILETIME& time)
{
    // Fields outside a SYSTEMTIME's range name no time.
    auto fits = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
    if (!fits(record.year, 1601, 30827) || !fits(record.month, 1, 12) || !fits(record.day, 1, 31) ||
        !fits(record.hour, 0, 23) || !fits(record.minute, 0, 59) || !fits(record.second, 0, 59) ||
        !fits(record.millisecond, 0, 999) || !fits(record.day_of_week, 0, 7))
        return false;
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(record.year);
    st.wMonth = static_cast<WORD>(record.month);
    st.wDay = static_cast<WORD>(record.day);
    st.wHour = static_cast<WORD>(record.hour);
    st.wMinute = static_cast<WORD>(record.minute);
    st.wSecond = static_cast<WORD>(record.second);
    st.wMilliseconds = static_cast<WORD>(record.millisecond);
    st.wDayOfWeek = static_cast<WORD>(record.day_of_week == 7 ? 0 : record.day_of_week);
    FILETIME local;
    return SystemTimeToFileTime(&st, &local) && LocalFileTimeToFileTime(&local, &time);
}
