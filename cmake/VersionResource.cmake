# roriroz_embed_version_resource(<target>)
# Embeds the program's version resource (made from resources/) into an executable.
function(roriroz_embed_version_resource target)
  # Filled in by the version-resource generator.
endfunction()
