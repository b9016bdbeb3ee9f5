# The release's version is the application resources' one ("BEOS:APP_VERSION" in `resources`,
# major.middle.minor), into `out_var`: the package, the metainfo, every program's --version
# and the source tarball say the same.
function(nubrak_read_version resources out_var)
  file(STRINGS "${resources}" version_line REGEX "^\"BEOS:APP_VERSION\"")
  if(NOT version_line MATCHES "major=([0-9]+) middle=([0-9]+) minor=([0-9]+)")
    message(FATAL_ERROR "${resources}: no \"BEOS:APP_VERSION\" with major, middle and minor")
  endif()
  set(${out_var} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

# Appends `item`, escaped, as one <li> of the metainfo's release notes to the variable `xml`;
# a list item there ends without a full stop, as software centres show them.
function(nubrak_news_item out_var item)
  if(item STREQUAL "")
    return()
  endif()
  string(REGEX REPLACE "\\.$" "" item "${item}")
  string(REPLACE "&" "&amp;" item "${item}")
  string(REPLACE "<" "&lt;" item "${item}")
  string(REPLACE ">" "&gt;" item "${item}")
  set(${out_var} "${${out_var}}          <li>${item}</li>\n" PARENT_SCOPE)
endfunction()

# NEWS's first entry is the release being built: "Nubrak VERSION (YYYY-MM-DD)", a line of
# '=', then items that start with "- " and go on indented. It gives the release's date
# and, as the metainfo's <li>s, its notes, so that they are written in one place.
function(nubrak_read_news news version)
  file(STRINGS "${news}" lines REGEX "^(Nubrak |- | )")  # headings and items
  list(GET lines 0 heading)
  if(NOT heading MATCHES "^Nubrak ([0-9.]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    message(FATAL_ERROR "${news}: the first line is not \"Nubrak VERSION (YYYY-MM-DD)\"")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL "${version}")
    message(FATAL_ERROR "${news} begins with ${CMAKE_MATCH_1}, the resources say ${version}")
  endif()
  set(NUBRAK_RELEASE_DATE "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(xml "")
  set(item "")
  set(releases 0)
  # Appended as text, not as a list: an item may hold a ';'.
  foreach(line IN LISTS lines)
    if(line MATCHES "^Nubrak ")
      math(EXPR releases "${releases} + 1")
      if(releases GREATER 1)
        break()  # the release before
      endif()
    elseif(line MATCHES "^- (.*)$")
      nubrak_news_item(xml "${item}")
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ +(.*)$")
      string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  nubrak_news_item(xml "${item}")
  set(NUBRAK_RELEASE_NOTES "${xml}" PARENT_SCOPE)
endfunction()

# NEWS as a Debian changelog in `out`, one entry for each release it lists, signed by
# `maintainer`: a package carries its history in that form.
function(nubrak_debian_changelog news package maintainer out)
  set(days Mon Tue Wed Thu Fri Sat Sun)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  file(STRINGS "${news}" lines REGEX "^(Nubrak |- | )")  # headings and items
  set(text "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Nubrak ([0-9.]+) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "1${CMAKE_MATCH_3} - 100")  # no octal reading of "08"
      math(EXPR day "1${CMAKE_MATCH_4} - 100")
      # The day of the week (Sakamoto's method), which the entry's date must name.
      set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
      set(y ${year})
      if(month LESS 3)
        math(EXPR y "${year} - 1")
      endif()
      math(EXPR index "${month} - 1")
      list(GET offsets ${index} offset)
      math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day} + 6) % 7")
      list(GET days ${weekday} day_name)
      list(GET months ${index} month_name)
      string(APPEND text "${trailer}${package} (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ +(.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE "${out}" "${text}${trailer}")
endfunction()
