# Writes documents_data.cpp: each document of DATA_DIR as a constant byte array and a view.
set(docs
  "tokens.css;TOKENS_CSS"
  "base.css;BASE_CSS"
  "components.css;COMPONENTS_CSS"
  "prose.css;PROSE_CSS"
  "keyframes.css;KEYFRAMES_CSS"
  "palette.json;PALETTE_JSON")
set(body "// Generated from plugins/style/data by embed_documents.cmake; do not edit.\n")
string(APPEND body "#include \"plugins/style/documents.h\"\n\nnamespace plugins::style {\nnamespace {\n")
set(views "")
set(index 0)
foreach(item ${docs})
  math(EXPR parity "${index} % 2")
  if(parity EQUAL 0)
    set(file_name ${item})
  else()
    set(symbol ${item})
    file(READ ${DATA_DIR}/${file_name} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "char(0x\\1)," bytes "${hex}")
    string(REGEX REPLACE "((char\\(0x..\\),){16})" "\\1\n" bytes "${bytes}")
    string(APPEND body "constexpr char ${symbol}_data[] = {\n${bytes}0};\n")
    string(APPEND views "extern const std::string_view ${symbol}{${symbol}_data, ${size}};\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\n${views}\n}  // namespace plugins::style\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
