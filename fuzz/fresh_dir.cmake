# Makes DIR an empty folder: cmake -DDIR=folder -P fresh_dir.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
