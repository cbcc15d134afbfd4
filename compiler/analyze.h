// Module analysis: what the linker needs to emit one JavaScript module inside a scope-hoisted
// bundle without parsing it again: top-level bindings, one record per top-level statement, import
// and export records, the sites of every top-level name, dynamic imports and global names.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "compiler/records.h"
#include "js/span.h"

namespace compiler {

struct ImportName {
  enum class Kind : std::uint8_t { Named, Default, Namespace } kind = Kind::Named;
  std::string name;  // for Named
  friend bool operator==(const ImportName&, const ImportName&) = default;
};

// "default" names the default export; any other text a named one.
ImportName export_name(std::string_view name);

struct BindingOrigin {
  enum class Kind : std::uint8_t { Local, Imported, DefaultExport } kind = Kind::Local;
  ImportName name;                    // Imported
  std::uint32_t import = 0;           // Imported: the import index of the declaration
  js::Span local_span;                // Imported: the local identifier in the specifier
};

struct Binding {
  std::string name;
  std::vector<std::uint32_t> decl_statements;
  BindingOrigin origin;
  bool is_function = false;
};

struct BindingUse {
  std::uint32_t binding = 0;
  std::optional<std::string> member;
  friend bool operator==(const BindingUse&, const BindingUse&) = default;
};

struct TextEdit {
  bool with_name = false;
  std::uint32_t binding = 0;
  std::string before, after;
  std::uint32_t start = 0, end = 0;
};

struct DeclaratorInfo {
  std::uint32_t start = 0, end = 0;
  bool has_init = false;
  bool id_is_identifier = false;
};

struct VarDeclInfo {
  std::vector<DeclaratorInfo> declarators;
  std::uint32_t decl_start = 0;
  std::uint32_t first_declarator_start = 0;
};

enum class StatementKind : std::uint8_t { Import = 0, ExportList = 1, ExportAll = 2, ExportDeclaration = 3, ExportDefault = 4, Other = 5 };

struct StatementInfo {
  std::vector<std::uint32_t> declares;
  std::vector<BindingUse> uses;
  std::vector<TextEdit> edits;
  std::optional<VarDeclInfo> var_decl;
  std::optional<std::uint32_t> class_start;
  std::uint32_t text_start = 0, start = 0, end = 0;
  bool pure = false;
  bool needs_semicolon = false;
  bool is_function = false;
  StatementKind kind = StatementKind::Other;
};

struct ImportRecord {
  std::string specifier;
  std::uint32_t start = 0, end = 0;  // the string literal, quotes included
  bool dynamic = false;
  bool has_bindings = false;
};

struct ExportTarget {
  enum class Kind : std::uint8_t { Local, Reexport } kind = Kind::Local;
  std::uint32_t binding = 0;  // Local
  ImportName imported;        // Reexport
  std::uint32_t import = 0;   // Reexport
};

struct ExportRecord {
  std::string exported;
  ExportTarget target;
};

struct RenameSite {
  std::optional<std::string> member;
  std::uint32_t start = 0, end = 0;
  std::uint32_t binding = 0;
  bool shorthand = false;
  bool is_declaration = false;
  bool jsx_element = false;  // a plain JSX element name: its new name must not start lower-case
  bool lhs_only = false;     // the callee of "new" or a class heritage: no unary expression may stand there
  bool starts_statement = false;  // begins an expression statement below the top level
};

struct DynamicImport {
  std::uint32_t import = 0;
  std::uint32_t start = 0, end = 0;  // the whole import(...) call
  bool starts_statement = false;     // begins an expression statement below the top level
};

struct AnalysisWarning {
  std::uint32_t offset = 0;
  std::string message;
};

struct ModuleAnalysis {
  std::filesystem::path path;
  std::string display_path;
  std::string source;
  std::vector<Binding> bindings;
  std::vector<StatementInfo> statements;
  std::vector<ImportRecord> imports;
  std::vector<ExportRecord> exports;
  std::vector<std::uint32_t> star_exports;
  std::vector<RenameSite> rename_sites;
  std::vector<DynamicImport> dynamic_imports;
  std::vector<std::string> unresolved;
  std::vector<AnalysisWarning> warnings;
  std::string module_name;
  std::unordered_set<std::string> nested_names;
  std::uint32_t prologue_end = 0;
  bool top_level_await = false;
};

// Fails with the toolchain's positioned diagnostics (syntax errors, semantic errors such as the
// export of an undeclared name).
std::expected<ModuleAnalysis, std::vector<Diagnostic>> analyze_module(const std::filesystem::path& path,
                                                                       std::string display_path, std::string source,
                                                                       bool jsx);

// An identifier for a file: its stem with every character that cannot stand in a name (neither
// ID_Continue, "$" nor "_") replaced by "_", and "_" in front when empty or when it cannot begin one.
std::string module_name_for(const std::filesystem::path& path);

// The bundler's table of 49 reserved and refused words, compared exactly.
bool is_reserved_word(std::string_view name);

}  // namespace compiler
