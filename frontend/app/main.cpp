// The program: the start-up, main loop and shut-down of the front end.
#include "frontend/startup.h"

int main(int argc, char** argv) { return WinMain(argc, argv); }
