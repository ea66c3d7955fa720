// The frame end's host input poll.
#include "keyboard/ikbd_input.h"

void ikbdPollHostInput() {}
