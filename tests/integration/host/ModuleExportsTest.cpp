// Every build of the add-on module exports exactly its two binding functions and nothing else: the
// host finds it through them, and any other exported name could clash with the host or other add-ons.

#include <elf.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.hpp"

namespace {

// binding and type are the two halves of the symbol's st_info byte.
struct DynamicSymbol {
    std::string name;
    unsigned char binding = 0;
    unsigned char type = 0;
};

// The defined symbols of an ELF64 file's dynamic symbol table (.dynsym), read from the file itself.
bool ReadDefinedDynamicSymbols(const std::string& path, std::vector<DynamicSymbol>& out, std::string& why) {
    // The whole file is read into memory. Every offset is checked against its size before memcpy
    // copies from it.
    const std::string bytes = MivoTest::ReadFile(path);
    if (bytes.size() < sizeof(Elf64_Ehdr)) return (why = "not an ELF file: " + path), false;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return (why = "not an ELF64 file: " + path), false;
    // Rejects a section header table that would run past the end of the file.
    if (header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > bytes.size())
        return (why = "section table out of range"), false;

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM) continue;
        // sh_link must name an existing section, entries must be exactly Elf64_Sym in size, and
        // the table must lie within the file.
        if (s.sh_link >= sections.size() || s.sh_entsize != sizeof(Elf64_Sym) ||
            s.sh_offset + s.sh_size > bytes.size())
            return (why = "malformed .dynsym"), false;
        const Elf64_Shdr& strings = sections[s.sh_link];
        if (strings.sh_offset + strings.sh_size > bytes.size()) return (why = "malformed .dynstr"), false;
        // Steps one Elf64_Sym at a time. A trailing partial entry is ignored.
        for (std::uint64_t off = 0; off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes.data() + s.sh_offset + off, sizeof sym);
            // Undefined symbols are imports, not exports. Entry 0, the null symbol, is undefined
            // too, so it is skipped here, as are name offsets outside the string table.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.sh_size) continue;
            const char* name = bytes.data() + strings.sh_offset + sym.st_name;
            if (*name == '\0') continue;
            out.push_back({name, static_cast<unsigned char>(ELF64_ST_BIND(sym.st_info)),
                           static_cast<unsigned char>(ELF64_ST_TYPE(sym.st_info))});
        }
        // Only the first .dynsym section is read.
        return true;
    }
    return (why = "no .dynsym in " + path), false;
}

struct ModuleBuild {
    int api;
    const char* path;
};

// Lets gtest print a parameter as its module path.
void PrintTo(const ModuleBuild& build, std::ostream* out) {
    *out << build.path;
}

class ModuleExports : public ::testing::TestWithParam<ModuleBuild> {};

TEST_P(ModuleExports, ExactlyTheTwoBindingFunctions) {
    std::vector<DynamicSymbol> symbols;
    std::string why;
    ASSERT_TRUE(ReadDefinedDynamicSymbols(GetParam().path, symbols, why)) << why;

    std::set<std::string> exported;
    for (const DynamicSymbol& s : symbols) {
        // Local symbols are not exported. Every other defined symbol must be a global function, so
        // a weak symbol or a data object fails.
        if (s.binding == STB_LOCAL) continue;
        exported.insert(s.name);
        EXPECT_EQ(s.binding, STB_GLOBAL) << s.name << " is exported but not as a global symbol";
        EXPECT_EQ(s.type, STT_FUNC) << s.name << " is exported but is not a function";
    }
    EXPECT_EQ(exported, (std::set<std::string>{"GetExportedFuncAddrs", "SetImportedFuncAddrs"}));
}

// The name generator gives test names such as api26.
INSTANTIATE_TEST_SUITE_P(
    EachApiVersion, ModuleExports,
    ::testing::Values(ModuleBuild{26, MIVO_ADDON_MODULE_26}, ModuleBuild{27, MIVO_ADDON_MODULE_27},
                      ModuleBuild{28, MIVO_ADDON_MODULE_28}, ModuleBuild{29, MIVO_ADDON_MODULE_29}),
    [](const ::testing::TestParamInfo<ModuleBuild>& info) { return "api" + std::to_string(info.param.api); });

} // namespace
