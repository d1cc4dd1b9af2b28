// The file named by NUV_LAUNCHER_LOG: the launcher's facts, one a line in
// UTF-8, then what the VM writes to its standard output and error.
#pragma once

#include <windows.h>

#include <string>

#include "launch_facts.h"

class launch_log : public fact_sink {
public:
    // Opens the file anew, empty. Only a file on disk is taken: a COM port
    // or a pipe nobody reads would block the start.
    launch_log();
    ~launch_log();
    launch_log(const launch_log&) = delete;
    launch_log& operator=(const launch_log&) = delete;

    bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }
    // The VM's standard output and error: a duplicate writes on from where
    // the launcher's facts end, and the launcher's last facts follow it.
    HANDLE handle() const { return file_; }

    void fact(const std::string& topic, const std::string& text) override;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
