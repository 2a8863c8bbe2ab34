# Makes the headers' comments Doxygen's: the comment that opens a header
# describes the file, and every other comment the declaration below it. The
# headers keep plain // and /* */ comments; Doxygen reads them through this.
NR == 1 && /^\/\/ / { print "/// @file"; opening = 1 }
NR == 1 && /^\/\* / { print "/** @file"; sub(/^\/\*/, " *") }
opening && !/^\/\// { opening = 0 }
{
  if (match($0, /^[[:space:]]*\/\//)) {
    indent = substr($0, 1, RLENGTH - 2)
    rest = substr($0, RLENGTH + 1)
    if (rest !~ /^\//) $0 = indent "///" rest
  } else if (match($0, /^[[:space:]]*\/\* /)) {
    $0 = substr($0, 1, RLENGTH - 1) "*" substr($0, RLENGTH)
  }
  print
}
