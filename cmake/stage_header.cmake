# Copies the header IN to OUT with the tree's includes made public: "engine/x.h" becomes
# "sorvel/engine/x.h", "api/x.h" becomes "sorvel/x.h".
file(READ ${IN} text)
string(REGEX REPLACE "#include \"api/" "#include \"sorvel/" text "${text}")
string(REGEX REPLACE "#include \"(engine|dates|expr|memo|index|platform|components)/"
       "#include \"sorvel/\\1/" text "${text}")
file(WRITE ${OUT} "${text}")
