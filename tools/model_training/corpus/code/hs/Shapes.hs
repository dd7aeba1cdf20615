module Shapes
  ( Shape (..)
  , area
  , perimeter
  , largest
  ) where

import Data.List (maximumBy, sortOn)
import Data.Ord (comparing)
import qualified Data.Map.Strict as Map

data Shape
  = Circle Double
  | Rect Double Double
  | Triangle Double Double Double
  deriving (Show, Eq)

area :: Shape -> Double
area (Circle r) = pi * r * r
area (Rect w h) = w * h
area (Triangle a b c) =
  let s = (a + b + c) / 2
   in sqrt (s * (s - a) * (s - b) * (s - c))

perimeter :: Shape -> Double
perimeter (Circle r) = 2 * pi * r
perimeter (Rect w h) = 2 * (w + h)
perimeter (Triangle a b c) = a + b + c

largest :: [Shape] -> Maybe Shape
largest [] = Nothing
largest xs = Just (maximumBy (comparing area) xs)

countWords :: String -> Map.Map String Int
countWords = foldr (\w -> Map.insertWith (+) w 1) Map.empty . words

class Describable a where
  describe :: a -> String

instance Describable Shape where
  describe s = "shape with area " ++ show (area s)

main :: IO ()
main = do
  let shapes = [Circle 1.0, Rect 2 3, Triangle 3 4 5]
  mapM_ (putStrLn . describe) (sortOn area shapes)
  print (fmap perimeter (largest shapes))
  print $ Map.toList (countWords "a b a c b a")
