// VELMIRAG's start-up: switches, environment, the user file's version and
// the server's own ServerConfigRecord from INI\FSERV30.DAT, turned into the
// server settings (server_settings.h) and the LineSlot entries
// (line_slot.h). Every condition that leaves the server unable to go on
// prints its message and ends the process (EndProgram) with the exit code
// of its road: 0 for the usage text; 1 for every failed start (a missing
// environment variable, a user file of the wrong version, an unconfigured
// server, a failed version call, a missing converter directory or device),
// so that a service manager or a batch file sees the failure.
#pragma once

#include <string>
#include <vector>

#include "server/server_config.h"

namespace server {

// Holds root + "INI\GATE<id>.RUN" open, denied to all others, while the
// server runs: false when another server of this number holds it already.
// A file that cannot be made at all claims nothing and answers true.
bool ClaimServerNumber();

// The whole start-up and then the poll loop; params are the command-line
// parameters (without the program name). Never returns. A second server
// with the number of a running one ends with a message and exit code 1.
[[noreturn]] void ServerMain(const std::vector<std::string>& params);

// The poll loop that ServerMain runs once the device is present. Without
// one, a server that gets that far ends with exit code 0.
using ServerLoopEntry = void (*)();
void SetServerLoop(ServerLoopEntry loop);

// Switch flags from the parameters (upper-cased, each searched for every
// switch); "?" in the first parameter prints the usage text and ends.
void ParseCommandLine(const std::vector<std::string>& params);

// The environment into the settings; opens the server log once.
void ReadEnvironment();

// CheckUserFile, then the server's record from FSERV30.DAT applied by
// SetupLines, the record manager's version text and the file paths; true
// when a record for this server was found.
bool LoadConfiguration();

// When the tree at root (a DOS path ending in "\") has no INI folder or no
// user file: two lines that name where it was looked for and the settings
// that placed it (VELMIRA, the drive's DOS_DRIVES mapping); else none. The
// start-up messages of the server and the client name neither.
std::vector<std::string> MissingTreeLines(const std::string& root);

// True when root + "INI\USERS.DAT" opens with the owner name and its records
// are 457 bytes long.
bool CheckUserFile();

// One record into the settings and the LineSlot entries of lines 1 to 8,
// with the environment settings that depend on it (PTIME, CDETECT, QUARNE,
// the converter's directory).
void SetupLines(const ServerConfigRecord& record);

}  // namespace server
