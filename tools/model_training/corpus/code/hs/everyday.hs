putStrLn "Done"

print (sum [1 .. 10])

main = do
  line <- getLine
  putStrLn line

import qualified Data.Map as Map

module Main where

add :: Int -> Int -> Int
add x y = x + y

data Shape = Circle Double | Square Double

evens = filter even [1 .. 20]

length xs

let total = foldr (+) 0 xs

mapM_ print items

case xs of
  [] -> 0
  (y:_) -> y

newtype Name = Name String deriving (Show, Eq)

instance Show Point where

fmap (+1) (Just 2)

zip [1 ..] names

where n = length xs

double = (* 2)

import Control.Monad (forM_)

readFile "notes.txt" >>= putStrLn

sort . nub $ xs
