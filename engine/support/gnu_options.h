// Options in GNU style for the programs beside the viewer (kestrel-import, kestrel-report).
#pragma once

#include <string>

// Whether argv[i] is the option: "--name VALUE", "--name=VALUE" and, for a short name,
// "-n VALUE", "-n=VALUE" or "-nVALUE" ("-j2", as make takes it). Its value goes to `to` and
// `i` moves past a value in the next argument. An option without its value gives false with
// `missing` set.
bool gnuOptionValue(int argc, char** argv, int& i, const char* shortName, const char* longName, std::string& to,
                    bool& missing);
