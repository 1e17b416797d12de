#include "recordingapplication.h"
