# Rend le guide de l'opérateur (Markdown) en une page HTML autonome, lisible par n'importe quel
# navigateur sans réseau : cmake -DMARKDOWN=markdown_py -DSOURCE=… -DDESTINATION=… -P guide.cmake
execute_process(COMMAND ${MARKDOWN} -e utf-8 -o html -x extra -x toc -x sane_lists ${SOURCE}
    OUTPUT_VARIABLE corps
    COMMAND_ERROR_IS_FATAL ANY)
# Le titre de la page : le premier titre du guide.
file(STRINGS ${SOURCE} titre REGEX "^# " LIMIT_COUNT 1 ENCODING UTF-8)
string(REGEX REPLACE "^# +" "" titre "${titre}")
string(REPLACE "&" "&amp;" titre "${titre}")
string(REPLACE "<" "&lt;" titre "${titre}")
file(WRITE ${DESTINATION} "<!DOCTYPE html>
<html lang=\"fr\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${titre}</title>
<style>
body { max-width: 50em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.45; }
pre, code { font-family: monospace; background: #f3f3f3; }
pre { padding: 0.5em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.5em; vertical-align: top; text-align: left; }
</style>
</head>
<body>
${corps}</body>
</html>
")
