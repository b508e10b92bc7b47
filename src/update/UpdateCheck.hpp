#pragma once
// The add-on's check for a newer version of itself, once per process.

#include "GS/UniString.hpp"

void StartUpdateCheck(const GS::UniString& language);
