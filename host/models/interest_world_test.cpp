#include "host/models/interest.hpp"
