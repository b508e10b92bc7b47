# Resources are carried inside the module as an ELF note, read back by the host's resource library
# from the loaded image (no exported symbol needed).
function(mivo_embed_resources out_var resource_file)
    set(asm ${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.S)
    file(WRITE ${asm}
"    .section .note.hostrsrc,\"a\",@note
    .balign 4
    .long 2f - 1f
    .long 4f - 3f
    .long 0x52535243
1:  .asciz \"HostRsrc\"
2:  .balign 4
3:  .incbin \"${resource_file}\"
4:  .balign 4
    .section .note.GNU-stack,\"\",@progbits
")
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${resource_file})
    set(${out_var} ${asm} PARENT_SCOPE)
endfunction()

# On Windows the same document is a resource of the module (type "HOSTRSRC", id 1), compiled from a
# resource script with windres and found by the host's resource library with FindResource.
function(mivo_windows_resources out_var resource_file)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/MivoArchicad.rc)
    file(WRITE ${rc} "1 HOSTRSRC \"${resource_file}\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${resource_file})
    set(${out_var} ${rc} PARENT_SCOPE)
endfunction()
