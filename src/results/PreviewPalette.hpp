#pragma once
// The preview palette as the host's palette messages reach it.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/Guid.hpp"

// {B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}
const GS::Guid& PreviewGuid();

AddOn::HostErr PreviewControlCallback(std::int32_t referenceId, std::int32_t message, void* param);
