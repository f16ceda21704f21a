# Run by cpack on the staged tree of the Debian package, before it is
# packed: the manual page is compressed, the licence becomes the package's
# copyright file and a changelog is added, as Debian policy asks of every
# package, and lintian is told why the stub data file lies in bin. The
# plain install keeps the files as they are.
set(doc_dir "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/qarvo25")
set(manual_page "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man1/qarvo25.1")

# -n keeps the file's name and time out of the header, so the package is the
# same from one build to the next.
execute_process(COMMAND gzip -9nf "${manual_page}" COMMAND_ERROR_IS_FATAL ANY)

file(RENAME "${doc_dir}/LICENSE" "${doc_dir}/copyright")

# The changelog's date is the build's, or SOURCE_DATE_EPOCH's when a
# reproducible build sets it.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc_dir}/changelog"
"qarvo25 (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Package built from the qarvo25 sources.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
execute_process(COMMAND gzip -9nf "${doc_dir}/changelog" COMMAND_ERROR_IS_FATAL ANY)

# The stub data file of the self-extractors must lie beside the program,
# where qarvo25 looks for it; it is data, not a command, so it has no
# manual page of its own.
file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/lintian/overrides/qarvo25"
"qarvo25: no-manual-page [usr/bin/qvsfxs.dat]
")
