// ELF modules carry their resource document in a note (see cmake/AddOnModule.cmake), read here from
// the loaded image's program headers.

#include "resources/ModuleImage.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr char kNoteOwner[] = "HostRsrc";
// Note type the module build writes, compared with n_type.
constexpr std::uint32_t kNoteType = 0x52535243;

// base is the load address to match; found receives the note's descriptor bytes.
struct NoteSearch {
    ElfW(Addr) base;
    std::string found;
};

// Note fields are padded to 4 bytes: 9 becomes 12, and 12 stays 12.
std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

// Callback for dl_iterate_phdr: returning 0 moves on to the next loaded object, and returning 1
// stops the walk. Only the object whose load address equals base is searched, through each of its
// PT_NOTE segments.
int VisitLoadedObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<NoteSearch*>(data);
    if (info->dlpi_addr != search->base) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) header;
            std::memcpy(&header, p, sizeof header);
            const unsigned char* name = p + sizeof header;
            const unsigned char* desc = name + Align4(header.n_namesz);
            // A note whose descriptor would run past the segment ends the scan of that segment.
            if (desc + header.n_descsz > end) break;
            // The name length includes the terminating NUL, so sizeof kNoteOwner (9) must match
            // n_namesz exactly.
            if (header.n_type == kNoteType && header.n_namesz == sizeof kNoteOwner &&
                std::memcmp(name, kNoteOwner, sizeof kNoteOwner) == 0) {
                search->found.assign(reinterpret_cast<const char*>(desc), header.n_descsz);
                return 1;
            }
            p = desc + Align4(header.n_descsz);
        }
    }
    return 1; // the object was found; it has no resources
}

} // namespace

// An empty string means the handle could not be resolved or the module has no such note.
std::string ReadModuleResourceDocument(void* moduleHandle) {
    link_map* map = nullptr;
    if (dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return std::string();
    NoteSearch search{map->l_addr, {}};
    dl_iterate_phdr(VisitLoadedObject, &search);
    return search.found;
}
