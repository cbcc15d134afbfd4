namespace compiler {}
