// Ids the test module's resource script shares with its code.
#pragma once
constexpr int IDS_QUOTED = 2;
constexpr int IDC_NUMBER = 101;
