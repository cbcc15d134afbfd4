namespace style {}
