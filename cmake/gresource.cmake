# Writes the GResource description of the built page tree and the fonts drawn into
# videos. Runs at build time because the page's file names carry content hashes.
# In: DIST (built page folder), FONTS (folder of the Inter OpenType files), OUT (xml path).
file(GLOB_RECURSE page_files RELATIVE "${DIST}" "${DIST}/*")
list(SORT page_files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n")
string(APPEND xml "  <gresource prefix=\"/kadrilux/dist\">\n")
foreach(f IN LISTS page_files)
  string(APPEND xml "    <file alias=\"${f}\">${DIST}/${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n  <gresource prefix=\"/kadrilux/fonts\">\n")
foreach(face Regular Bold)
  string(APPEND xml "    <file alias=\"Inter-${face}.otf\">${FONTS}/Inter-${face}.otf</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${OUT}.new" "${xml}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
