# QADB_SANITIZE (for example "address,undefined") instruments everything that is built.
if(QADB_SANITIZE)
  add_compile_options(-fsanitize=${QADB_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QADB_SANITIZE})
endif()
