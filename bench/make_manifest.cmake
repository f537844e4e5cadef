# Writes a variant of the demo's manifest: cmake -DIN=... -DOUT=... -DSET=key=value,... -P
# Each key is a show parameter, each value its JSON text.
file(READ ${IN} manifest)
string(REPLACE "," ";" SET "${SET}")
foreach(pair ${SET})
  string(REPLACE "=" ";" kv ${pair})
  list(GET kv 0 key)
  list(GET kv 1 value)
  string(JSON manifest SET "${manifest}" show ${key} ${value})
endforeach()
file(WRITE ${OUT} "${manifest}")
