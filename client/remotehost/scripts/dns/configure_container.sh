# The resolver's whole configuration comes with its image.
