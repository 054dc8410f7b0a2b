# cmake -DKV_LIBRARY=<static library> -P NoDialogs.cmake
# Fails when the library calls into the toolkit's dialogs: the names of the
# dialog classes and message-box functions among its undefined symbols.
execute_process(COMMAND nm -C --undefined-only ${KV_LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm ${KV_LIBRARY} failed: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*(wxMessageBox|wxDialog|wxMessageDialog|wxSingleChoiceDialog|wxGenericMessageDialog|wxModalDialogHook)[^\n]*"
    found "${symbols}")
if(found)
    list(REMOVE_DUPLICATES found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "${KV_LIBRARY} calls dialog code:\n${found}")
endif()
message(STATUS "${KV_LIBRARY}: no dialog code")
