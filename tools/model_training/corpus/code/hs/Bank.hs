module Main where

import qualified Data.Map as M
import Data.Maybe (fromMaybe)
import Control.Monad (forM_, when)

type Account = String

data Txn = Deposit Account Int | Withdraw Account Int
  deriving (Show)

applyTxn :: M.Map Account Int -> Txn -> Either String (M.Map Account Int)
applyTxn m (Deposit a n) = Right (M.insertWith (+) a n m)
applyTxn m (Withdraw a n)
  | balance < n = Left ("insufficient funds in " ++ a)
  | otherwise = Right (M.insert a (balance - n) m)
  where
    balance = fromMaybe 0 (M.lookup a m)

runAll :: [Txn] -> Either String (M.Map Account Int)
runAll = foldl step (Right M.empty)
  where
    step acc t = acc >>= \m -> applyTxn m t

main :: IO ()
main = do
  let txns = [Deposit "ana" 100, Withdraw "ana" 30, Deposit "bo" 5]
  case runAll txns of
    Left err -> putStrLn ("error: " ++ err)
    Right balances -> forM_ (M.toList balances) $ \(name, amount) -> do
      when (amount > 0) $ putStrLn (name ++ ": " ++ show amount)
  let squares = [x * x | x <- [1 .. 10], even x]
  print (zip [1 :: Int ..] squares)
