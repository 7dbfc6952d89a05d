# The user's manual as one HTML page for Windows, where nothing reads Markdown: made with pandoc
# from README.md and the chapters listed in docs/manual-chapters, joined in that order, with its
# styles and pictures inside the page (it opens from the Start menu with no network), the README's
# first heading as its title with the contents under it, and the headings' anchors named as GitHub
# names them. docs/manual.lua turns the links between the documents into links within the page.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/manual-chapters halvic_manual_chapters REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/manual-chapters)
set(HALVIC_MANUAL_SOURCES ${PROJECT_SOURCE_DIR}/README.md)
foreach(chapter ${halvic_manual_chapters})
  list(APPEND HALVIC_MANUAL_SOURCES ${PROJECT_SOURCE_DIR}/docs/${chapter})
endforeach()
set(HALVIC_MANUAL_HTML ${CMAKE_BINARY_DIR}/packaging/manual.html)

find_program(HALVIC_PANDOC pandoc)
if(HALVIC_PANDOC)
  file(GLOB halvic_manual_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
  add_custom_command(
    OUTPUT ${HALVIC_MANUAL_HTML}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    # A picture that cannot be found, or any other warning, fails the build rather than leaving a
    # hole in the manual.
    COMMAND ${HALVIC_PANDOC} --from gfm --to html5 --standalone --self-contained
            --fail-if-warnings --lua-filter=${PROJECT_SOURCE_DIR}/docs/manual.lua --toc --toc-depth=2
            --metadata "pagetitle=Halvic manual" --metadata toc-title=Contents
            --resource-path=${PROJECT_SOURCE_DIR}:${PROJECT_SOURCE_DIR}/docs --output ${HALVIC_MANUAL_HTML}
            ${HALVIC_MANUAL_SOURCES}
    DEPENDS ${HALVIC_MANUAL_SOURCES} ${halvic_manual_pictures} ${PROJECT_SOURCE_DIR}/docs/manual.lua
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    VERBATIM)
  add_custom_target(halvic_manual ALL DEPENDS ${HALVIC_MANUAL_HTML})
else()
  set(HALVIC_MANUAL_HTML "")
  message(WARNING "pandoc not found: the Windows packages are made without the HTML manual "
                  "(apt-get install pandoc)")
endif()
