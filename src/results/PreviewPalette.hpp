#pragma once
// The preview palette as the host's palette messages and the page's previewResult reach it.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/Guid.hpp"
#include "GS/Ref.hpp"

class MivoPreview;

// {B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}
const GS::Guid& PreviewGuid();

// Empty until the first preview; then kept until the add-on is unloaded (closing only hides it).
extern GS::Ref<MivoPreview> PreviewInstance;

// Message 1 hides the preview, 7 answers whether it is shown; the host cannot create or re-show it.
AddOn::HostErr PreviewControlCallback(std::int32_t referenceId, std::int32_t message, void* param);
