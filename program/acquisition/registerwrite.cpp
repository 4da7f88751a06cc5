/*
 * Holds a record's validity flag, set at construction; the worker skips the write of an invalid
 * record.
 */
#include "registerwrite.h"

RegisterWrite::RegisterWrite(bool valid) : valid(valid) { }
