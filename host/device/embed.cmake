# Writes the file IN as a C++ string constant zhost::default_model_json into OUT.
file(READ ${IN} text)
string(LENGTH "${text}" len)
set(out "// Generated from models/default.json at build time.\nnamespace zhost {\nextern const char* const default_model_json;\nconst char* const default_model_json = R\"zhostmodel(${text})zhostmodel\";\n}\n")
file(WRITE ${OUT} "${out}")
