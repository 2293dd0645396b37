# The environment every test process runs with: no display, the sanitizers'
# settings. scripts/test-environment.cmake prints it for a source folder.

# lvx_sanitizer_option_path(<out> <path>)
# <path> as the value of a sanitizer option (ASAN_OPTIONS, LSAN_OPTIONS...).
# Their parser ends a value at a blank, ':' or ',' unless the value is in
# single or double quotes, which it takes whole with no escapes; so the path
# goes in the kind of quote it does not hold.
function(lvx_sanitizer_option_path out path)
    string(FIND "${path}" "'" single_quote)
    string(FIND "${path}" "\"" double_quote)
    if(single_quote EQUAL -1)
        set(${out} "'${path}'" PARENT_SCOPE)
    elseif(double_quote EQUAL -1)
        set(${out} "\"${path}\"" PARENT_SCOPE)
    else()
        message(FATAL_ERROR "The sanitizers cannot be given a path that holds both ' and \": ${path}")
    endif()
endfunction()

# lvx_test_base_environment(<out> <source folder>)
function(lvx_test_base_environment out source_dir)
    lvx_sanitizer_option_path(suppressions "${source_dir}/tests/lsan.supp")
    set(${out}
        "QT_QPA_PLATFORM=offscreen"
        "LSAN_OPTIONS=suppressions=${suppressions}:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        PARENT_SCOPE)
endfunction()

