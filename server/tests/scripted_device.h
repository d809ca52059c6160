// A scripted fax device for the tests: it accepts every job (or refuses
// them), runs each for a given number of line-state polls, and finishes it
// with the result that the script gives for that try of the event. Every
// submission and every finish is appended to a log file as one line:
//   submit <server> <line> <entry id> <try> <dial string>
//   finish <server> <line> <entry id> <status>
// so that tests can count them across several server processes.
//
// In a test process it is installed with InstallScriptedDevice; the
// velmirag-scripted program installs it from the script file that
// VELMIRA_TEST_DEVICE names:
//   log <host path>
//   polls <n>
//   results <status word> ...    (try n ends with word n; the last repeats;
//                                 "refuse" refuses the submission)
//   pages <n>
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace server::test {

struct ScriptedDevice {
  std::vector<std::string> results = {"Complete"};
  std::map<std::string, std::vector<std::string>> results_for;  // by entry id, in place of results
  int polls = 1;
  int16_t pages = 1;
  int16_t duration = 30;
  std::string remote_id = "SCRIPTED";
  std::string log_path;
  bool present = true;

  // What happened, for tests in the same process.
  std::map<std::string, int> tries;  // by entry id
  std::vector<int> receive_calls;    // by line, from 0
  std::vector<int> state_polls;      // UpdateLineState calls by line, from 0
  std::vector<std::string> printed;  // DevicePrint paths
  std::vector<std::string> printed_ports;  // the line context's printer port of each
};

// The device of this process; InstallScriptedDevice clears what happened.
ScriptedDevice& Scripted();
void InstallScriptedDevice();
void RemoveScriptedDevice();

// Reads a script file into Scripted(); false when it cannot be read.
bool LoadDeviceScript(const std::string& path);

// Lines of the log file.
std::vector<std::string> DeviceLog(const std::string& path);

}  // namespace server::test
