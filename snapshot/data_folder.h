// The folder of the program's own files: the snapshot slots (MemoryShot/), screenshots (shot/)
// and music recordings (sound/). The start-up sets it beside the configuration file or to the
// per-user data folder; until then (and in the headless runner) it is the working folder. Its
// sub-folders are made when something is first written to them.
#pragma once

#include <string>

void dataFolderSet(const char* folder);
const std::string& dataFolder();
// folder/relative; with create, every folder on the way to its last component is made.
std::string dataFolderPath(const std::string& relative, bool create);
// The first name "<prefix>NNN<extension>" under the data folder (NNN from 000 upwards) that names
// no file yet; the folders on the way are made.
std::string dataFolderFreeName(const std::string& prefix, const std::string& extension);
