// Placeholder: replaced by the key-framed effects' own code.
