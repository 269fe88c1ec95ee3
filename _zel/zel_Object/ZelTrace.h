#pragma once

// Framework diagnostics on the debug output (platform/DebugOutput.h). The process-wide switch
// is off: nothing in the tool turns it on, a diagnostic front end may.
void ZelSetTraceEnabled(bool enabled);
bool ZelIsTraceEnabled();

// printf-style; at most 1023 characters are written, a longer text is cut. No line end is
// added. While the switch is off nothing is formatted. Safe from any thread.
void ZelTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "ZEL_ERROR #<code> - file: <module>, line: <line> \n" through ZelTrace.
void ZelReportError(int code, const char* module, int line);
