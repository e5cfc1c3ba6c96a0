# The version as people see it: the major, a dot and the minor in two digits ("1.07"), and the
# patch only when there is one ("1.07.1"), so a bug-fix release never shows its parent's text.
function(tavelin_version_text major minor patch out)
    if(minor LESS 10)
        set(text "${major}.0${minor}")
    else()
        set(text "${major}.${minor}")
    endif()
    if(patch GREATER 0)
        string(APPEND text ".${patch}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
