#include "host/models/interest_commands.hpp"
