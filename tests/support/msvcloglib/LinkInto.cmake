# Links (or copies, where links cannot be made) the file FROM into the folder
# INTO. Run as: cmake -DFROM=... -DINTO=... -P
get_filename_component(name ${FROM} NAME)
file(REMOVE ${INTO}/${name})
file(CREATE_LINK ${FROM} ${INTO}/${name} COPY_ON_ERROR)
