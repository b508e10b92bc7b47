#pragma once
// Hand-over of answers from worker threads to the main thread through the add-on's own command.

#include <cstdint>

#include "AddOn/HostInterface.hpp"

constexpr std::uint32_t kDispatchCommandCode = AddOn::FourCC('M', 'I', 'V', 'F');
constexpr std::int32_t kDispatchCommandVersion = 1;

// The command handler the host runs on its main loop; always answers success.
AddOn::HostErr DrainDeliveries(void* params, void* resultData, bool silentMode);
