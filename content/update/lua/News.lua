-- A module that only resource version 2 has: the update package adds it.

return {
  headline = "the pusher table has a second coin lane",
}
